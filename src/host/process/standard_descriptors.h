#ifndef PAGITOR_HOST_PROCESS_STANDARD_DESCRIPTORS_H_
#define PAGITOR_HOST_PROCESS_STANDARD_DESCRIPTORS_H_

namespace pagitor {

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
/// that no file the program opens later (a printer's spool file) becomes
/// its standard input, output or error. Call it before anything is opened.
void openClosedStandardDescriptors();

}  // namespace pagitor

#endif  // PAGITOR_HOST_PROCESS_STANDARD_DESCRIPTORS_H_
