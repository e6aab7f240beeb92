#pragma once

// Owners of libcurl's handles, each freed with its own cleanup call.

#include <curl/curl.h>
#include <memory>

namespace duvelin {

struct CurlUrlCloser {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlEasyCloser {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCloser {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlCloser>;
using CurlListPtr = std::unique_ptr<curl_slist, CurlListCloser>;
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCloser>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiCloser>;

} // namespace duvelin
