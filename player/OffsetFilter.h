// The offset filter of a mapping of the tracking service: the players aim trackers with it.
#pragma once

#include "ZetServiceClient.h"

namespace player {

// The filter's type and attributes.
enum OffsetFilter : int {
    kOffsetFilterType = 3,
    kFilterPositionOffset = 1,
    kFilterEulerOffset = 2,
    kFilterPreTransform = 4,
    kFilterSubtract = 5,
};

// The first offset filter of the mapping in *filter (-1: none): 0, -10 when the filters could
// not be counted, -11 when a filter's type could not be read.
int FindOffsetFilter(ZetServiceClient& client, const MappingId& mapping, int* filter);
// Sets an offset filter (added first when filter < 0) to a position and Euler offset, applied
// after the transform, added, and enabled: 0, or the negative number of the step that failed
// (-12 adding, -13 and -14 the offsets, -15 and -16 the switches, -17 enabling).
int SetOffsetFilter(ZetServiceClient& client, const MappingId& mapping, int filter,
                    const float position[3], const float euler[3]);

} // namespace player
