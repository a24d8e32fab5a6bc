#include "errors/run_preparation.h"

#include "errors/string_store.h"
#include "errors/trap.h"
#include "input/file_layer.h"

namespace pagitor {

void prepareRun(FileLayer& files, StringStore& store, Trap& trap,
                const std::function<void()>& clearVariables, std::size_t storeBytes) {
  files.closeAll();
  store.reset(storeBytes);
  clearVariables();
  trap.reset();
}

}  // namespace pagitor
