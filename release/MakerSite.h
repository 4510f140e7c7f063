#pragma once

#include <juce_core/juce_core.h>

namespace tremwick::release
{
// The maker's web site and support address: the one place that names them. Every page the
// plug-in opens is a path under the site.
juce::String getMakerSiteAddress();      // the root page, "https://" + host
juce::String getMakerSiteHostName();     // the host name alone, as buttons show it
juce::String getSupportPageAddress();    // "/support"
juce::String getManualPageAddress (const juce::String& slug, const juce::String& version);
juce::String getThirdPartyLicensesAddress();
juce::String getSupportEmailAddress();
}
