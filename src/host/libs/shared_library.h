#ifndef PAGITOR_HOST_LIBS_SHARED_LIBRARY_H_
#define PAGITOR_HOST_LIBS_SHARED_LIBRARY_H_

namespace pagitor {

/// Opens the shared library |soname| for the rest of the run: its symbols
/// stay its own and it is never unloaded (the functions found in it stay
/// valid whatever holds them). Null when it cannot be loaded.
void* openSharedLibrary(const char* soname);

/// The address of the symbol |name| in |library|; null when it has none or
/// |library| is null.
void* findSymbol(void* library, const char* name);

/// Sets |function| to the function |name| of |library|; whether it was found.
template <typename Function>
bool findFunction(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(findSymbol(library, name));
  return function != nullptr;
}

}  // namespace pagitor

// For the X-macro lists of a loaded library's functions: a member that
// points to the function |name|, of its own type...
// (A declared name cannot stand in parentheses.)
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define PAGITOR_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
// ...and, where the library is |library| and the outcome |loaded_|, its
// finding.
#define PAGITOR_FIND_FUNCTION(name) \
  loaded_ = ::pagitor::findFunction(library, #name, name) && loaded_;

#endif  // PAGITOR_HOST_LIBS_SHARED_LIBRARY_H_
