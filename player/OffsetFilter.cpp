/*
 * Manages the filter that shifts a tracker mapping's position and orientation. FindOffsetFilter
 * looks up its index, and SetOffsetFilter takes that index, or a negative one, and writes the
 * filter's values. Both stop at the first service call that fails.
 */
#include "OffsetFilter.h"

namespace player {

int FindOffsetFilter(ZetServiceClient& client, const MappingId& mapping, int* filter) {
    *filter = -1;
    int filters = 0;
    if (client.GetNumFilters(mapping, &filters) != 0) return -10;
    // The scan ends at the first match: with filter types 1, 3, 3 the result is index 1.
    for (int i = 0; i < filters && *filter < 0; ++i) {
        int type = 0;
        if (client.GetFilterType(mapping, i, &type) != 0) return -11;
        if (type == kOffsetFilterType) *filter = i;
    }
    return 0;
}

int SetOffsetFilter(ZetServiceClient& client, const MappingId& mapping, int filter,
                    const float position[3], const float euler[3]) {
    if (filter < 0) {
        filter = client.AddFilter(mapping, kOffsetFilterType);
        if (filter < 0) return -12;
    }
    if (client.SetFilterAttributeFloatArray(mapping, filter, kFilterPositionOffset, 3, position))
        return -13;
    if (client.SetFilterAttributeFloatArray(mapping, filter, kFilterEulerOffset, 3, euler))
        return -14;
    if (client.SetFilterAttributeInt(mapping, filter, kFilterPreTransform, 0)) return -15;
    if (client.SetFilterAttributeInt(mapping, filter, kFilterSubtract, 0)) return -16;
    // Enabling comes last, once both offsets and both switches are written.
    if (client.EnableFilter(mapping, filter, true)) return -17;
    return 0;
}

} // namespace player
