#pragma once

#include "common/Status.h"

#include <curl/curl.h>
#include <string>

namespace duvelin {

// The German text the upload log shows for a failed exchange; libcurl's code stays in it, in
// brackets, for support.
std::string HttpErrorText(CURLcode code);
// The same for a request that could not be started at all.
std::string HttpStartErrorText(CURLMcode code);
std::string HttpStartErrorText(CURLUcode code);
// A host name that has no form DNS knows, with the IDN library's or the system's code.
Status HostNameFailure(const std::string& host, int idnCode);

} // namespace duvelin
