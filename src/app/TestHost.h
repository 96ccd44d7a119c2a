// Whether this process runs as the host of an automated test run: the
// variable "XCTestConfigurationFilePath" is in the environment (with any
// value, also an empty one). The start-up then keeps everything in memory
// and starts no service. Read afresh at every call.
#pragma once

namespace tavro {

bool isTestHost();

} // namespace tavro
