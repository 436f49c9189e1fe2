/* A client written in C against the legacy qsa_ functions only: opens a listener, places it and
 * one source, commits and closes. Prints each call's result; exits 0 when every call succeeded. */
#include "qsa_api.h"

#include <stdio.h>

int main(void) {
    static const float head[6] = {1.5f, -2.25f, 3.0f, 90.0f, 10.0f, -5.0f};
    static const float source[6] = {4.0f, 5.5f, -6.0f, 45.0f, 0.0f, 0.0f};
    int ok = 1;
    int r;

    r = qsa_init(12, 1, 6, 0x8000);
    printf("init %d\n", r);
    ok = ok && r > 0;
    r = qsa_locate_head(1, head);
    printf("locate_head %d\n", r);
    ok = ok && r > 0;
    r = qsa_locate_source(2, source);
    printf("locate_source %d\n", r);
    ok = ok && r > 0;
    r = qsa_update_audio();
    printf("update_audio %d\n", r);
    ok = ok && r > 0;
    r = qsa_close(12, 1);
    printf("close %d\n", r);
    ok = ok && r > 0;
    return ok ? 0 : 1;
}
