#pragma once

namespace duvelin {

// The maker's web site: home page, and the support site that holds the help pages.
inline constexpr const char* MakerHomePage = "https://www.orbanel.example/";
inline constexpr const char* MakerSupportSite = "https://support.orbanel.example";
inline constexpr const char* HelpPagePath = "/support/knowledgebase/?tree=28";
// The help article on setting up the database connection.
inline constexpr const char* DatabaseHelpPath = "/support/knowledgebase/neuer-artikel/209/";

} // namespace duvelin
