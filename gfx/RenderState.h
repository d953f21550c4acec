// The twelve numbered blend modes.
#pragma once

// The modes by name; the numbers are the modes' own (the argument of
// setBlendMode). Named for their factors (source, destination) or, where the
// show uses one, for its use. 8 and 10 set the same factors on purpose: two
// users, one effect.
enum BlendMode : unsigned {
    kBlendOff = 0,                             // ONE, ZERO; blending disabled: what drawing code leaves behind
    kBlendInverseDestination = 1,              // ONE_MINUS_DST_COLOR, ONE_MINUS_DST_COLOR
    kBlendInverseOverDestination = 2,          // ONE_MINUS_DST_COLOR, DST_COLOR
    kBlendDarkenByDestination = 3,             // ZERO, ONE_MINUS_DST_COLOR
    kBlendInverseSourceOverDestination = 4,    // ONE_MINUS_SRC_COLOR, DST_COLOR
    kBlendSourceAlphaOverDestinationAlpha = 5, // SRC_ALPHA, DST_ALPHA
    kBlendTranslucent = 6,                     // SRC_ALPHA, ONE_MINUS_SRC_ALPHA: the greetings' panels
    kBlendMultiplyDestination = 7,             // DST_COLOR, ONE_MINUS_DST_COLOR
    kBlendAdditive = 8,                        // SRC_ALPHA, ONE: stars, the little cow, the logo
    kBlendMask = 9,                            // DST_ALPHA, SRC_ALPHA: the cow through its pattern mask
    kBlendTitleAdditive = 10,                  // SRC_ALPHA, ONE: the title sequence
    kBlendDarkenBySource = 11,                 // ZERO, ONE_MINUS_SRC_COLOR
    kBlendModeCount = 12,                      // modes from here on leave the factors as they were
};

class RenderState {
public:
    // Mode 0 (kBlendOff): blending off (factors ONE, ZERO). Modes 1 to 11:
    // blending on with the mode's factors. 12 (kBlendModeCount) and above:
    // blending on, factors unchanged.
    void setBlendMode(unsigned mode);
};

// The one global instance, used by the frame driver and the title sequence.
extern RenderState renderState;
