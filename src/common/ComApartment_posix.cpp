#include "common/ComApartment.h"

namespace duvelin {

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

} // namespace duvelin
