// Which of the camera and the microphone a page uses, as the store reports
// it for an entry's page and any pop-up over it.
#pragma once

namespace tavro {

struct CaptureDevices {
    bool camera = false;
    bool microphone = false;

    bool any() const { return camera || microphone; }
    bool operator==(const CaptureDevices&) const = default;
};

} // namespace tavro
