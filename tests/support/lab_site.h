#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json_fwd.hpp>

class LabCloud;

// The namespace site a test runs in (lab/site/site run ... -- test): its simulated cameras are
// driven through the site script, which reaches into the cameras' namespaces.
namespace lab_site {

// Whether the test runs inside a site; tests that need one skip without it.
bool inside();

// Calls the control interface of the site's camera simulator (with `far`, the one of the routed
// cameras) and returns its JSON answer; a discarded value when the call failed.
nlohmann::json control(const QString& method, const QString& path, const QString& body = {},
                       bool far = false);

// Has the site's cameras report the registrations they receive to the simulated cloud whose
// control interface is `controlUrl`; whether the site took it (its answer names the URL).
bool reportRegistrationsTo(const QString& controlUrl);

// Starts the simulated cloud on the site's own address (10.0.255.254) with its control interface,
// the user installer@example.com (password "secret") approved without a browser prompt, and the
// `project` flags (--project, --group, --generate-cameras, ...), and has the site's cameras report
// their registrations to it; empty when either fails.
std::unique_ptr<LabCloud> startCloud(const QStringList& project);

}  // namespace lab_site
