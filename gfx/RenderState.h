// The twelve numbered blend modes.
#pragma once

class RenderState {
public:
    // Mode 0: blending off (factors ONE, ZERO). Modes 1 to 11: blending on
    // with the mode's factors. 12 and above: blending on, factors unchanged.
    void setBlendMode(unsigned mode);
};

// The one global instance, used by the frame driver and the title sequence.
extern RenderState renderState;
