// Names of the operations by function number (message id): one table for the library and for
// the server's journal, usable without linking the library.
#pragma once

namespace QsaFn {

struct NameEntry {
    int f;
    const char* name;
};

inline constexpr NameEntry kNames[] = {
    {1, "init"},
    {2, "update_audio"},
    {3, "hold_audio"},
    {4, "close"},
    {5, "close_all"},
    {6, "locate_head"},
    {7, "select_source"},
    {8, "direct_source"},
    {9, "locate_source"},
    {10, "amplfy_source"},
    {11, "pmeter_source"},
    {12, "set_rel_pos"},
    {13, "get_polar"},
    {14, "fetch_message"},
    {15, "fetch_error"},
    {16, "fetch_version"},
    {17, "fetch_value"},
    {21, "test_avane"},
    {22, "reset_avane"},
    {24, "set_clock"},
    {25, "get_clock"},
    {26, "sync_clock"},
    {27, "queue_events"},
    {28, "set_events"},
    {29, "clear_events"},
    {30, "send_midi"},
    {31, "set_midi"},
    {32, "msg_midi"},
    {33, "WriteFileChunk"},
    {34, "QueryFile"},
    {35, "RenameFile"},
    {36, "RemoveFile"},
    {37, "UpdateDatabaseEntry"},
    {38, "open_wave"},
    {39, "ctrl_wave"},
    {40, "close_wave"},
    {41, "define_head"},
    {42, "define_source"},
    {43, "define_medium"},
    {44, "define_router"},
    {46, "ServerDescription"},
    {47, "load_events"},
    {48, "save_events"},
    {49, "open_wave_ex"},
    {50, "Execute"},
    {51, "query_head"},
    {52, "query_source"},
    {53, "query_router"},
    {54, "locate_head_ex"},
    {55, "locate_source_ex"},
    {56, "query_medium"},
    {57, "query_system"},
    {58, "define_dplr"},
    {59, "set_dplr"},
};

// Name of an operation by function number, or null.
constexpr const char* NameOf(int f) {
    for (const auto& e : kNames)
        if (e.f == f) return e.name;
    return nullptr;
}

} // namespace QsaFn
