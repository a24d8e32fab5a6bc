#ifndef PAGITOR_ERRORS_RUN_PREPARATION_H_
#define PAGITOR_ERRORS_RUN_PREPARATION_H_

#include <cstddef>
#include <functional>

namespace pagitor {

class FileLayer;
class StringStore;
class Trap;

/// Lays out memory for the run: files closed, a string store of
/// |storeBytes| (raises kOutOfMemory below its minimum), the variables cleared by
/// |clearVariables|, the trap reset and the store emptied.
void prepareRun(FileLayer& files, StringStore& store, Trap& trap,
                const std::function<void()>& clearVariables, std::size_t storeBytes);

}  // namespace pagitor

#endif  // PAGITOR_ERRORS_RUN_PREPARATION_H_
