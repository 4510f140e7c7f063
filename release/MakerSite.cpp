/*
 * Derives each page address from the one host constant, so changing the host moves them all, while
 * the mail address is a separate constant.
 */
#include "release/MakerSite.h"

namespace tremwick::release
{
namespace
{
// Placeholders on a domain reserved for examples until the maker's real addresses are known.
constexpr const char* siteHost = "www.example.com";
constexpr const char* supportAddress = "support@example.com";
}

juce::String getMakerSiteHostName() { return siteHost; }
juce::String getMakerSiteAddress() { return "https://" + getMakerSiteHostName(); }
juce::String getSupportPageAddress() { return getMakerSiteAddress() + "/support"; }
juce::String getThirdPartyLicensesAddress() { return getMakerSiteAddress() + "/legal/third-party/"; }
juce::String getSupportEmailAddress() { return supportAddress; }

// Slug and version are inserted unencoded, so both must already be fit for a URL; the version goes
// in the fragment.
juce::String getManualPageAddress (const juce::String& slug, const juce::String& version)
{
    return getMakerSiteAddress() + "/manuals/" + slug + "/#version-" + version;
}
}
