#ifndef PAGITOR_PLATFORM_CLOCK_H_
#define PAGITOR_PLATFORM_CLOCK_H_

namespace pagitor {

/// The host's local date and time of day.
struct ClockReading {
  int year = 1980;  ///< 1980-2099
  int month = 1;    ///< 1-12
  int day = 1;      ///< 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

/// The system clock, abstracted so it can be mocked out for tests.
class Clock {
 public:
  virtual ~Clock() = default;
  /// The current local date and time of day.
  virtual ClockReading now() = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_PLATFORM_CLOCK_H_
