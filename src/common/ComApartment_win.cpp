#include "common/ComApartment.h"

#include <objbase.h>

namespace duvelin {

ComApartment::ComApartment() {
    initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
    if (initialised_)
        CoUninitialize();
}

} // namespace duvelin
