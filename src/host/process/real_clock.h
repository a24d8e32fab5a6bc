#ifndef PAGITOR_HOST_PROCESS_REAL_CLOCK_H_
#define PAGITOR_HOST_PROCESS_REAL_CLOCK_H_

#include "platform/clock.h"

namespace pagitor {

/// The host's local time, through the C library (so TZ and time tools apply).
class RealClock : public Clock {
 public:
  /// The current local date and time, to the hundredth of a second.
  ClockReading now() override;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PROCESS_REAL_CLOCK_H_
