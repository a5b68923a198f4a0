#pragma once

#include <string>

// Every secret the service hands out or knows (authorization codes, access and refresh tokens,
// connection information, client secrets, and the code verifiers clients prove themselves with)
// is appended to $ELVARO_LAB_SECRETS_DIR/<pid>.txt when that variable is set, one "<kind> <value>"
// per line. The test suite looks for them in its log files: a client must never log one in the
// clear. Without the variable nothing is written.
void recordIssuedSecret(const char* kind, const std::string& value);
