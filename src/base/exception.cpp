/*
 * Turns a result into a thrown exception, and the exception being handled back into a result.
 */
#include "base/exception.h"

#include <new>

namespace TORVA {

void Throw(HRESULT result) { throw Exception(result); }

HRESULT CurrentExceptionResult() noexcept {
  try {
    // With no exception being handled, this would terminate the process.
    throw;
  } catch (const Exception& exception) {
    return exception.Result();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace TORVA
