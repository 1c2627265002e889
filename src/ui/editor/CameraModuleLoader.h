#pragma once

namespace kestrova {

class CameraModule;

// The camera module, loaded at the first call from its place relative to the executable's
// folder (the same in the build tree and in an installed one) and kept for the life of the
// process. Null when it is missing or does not load; the reason is logged once.
CameraModule* cameraModule();

// False when this computer certainly has no camera: it has no video device at all. Answered
// without the module, whose libraries would cost the opening of the editor.
bool mayHaveCamera();

}  // namespace kestrova
