#pragma once

#include "ControllerDescription.h"

/** The panel's sliders in their own units: the range every fader and
    encoder is given, where a fader stands for a controller value, and the
    encoder's grid. The controller speaks in controller values and steps;
    this turns them into slider values. Constants only: any thread. */
namespace SliderScale
{
/** Every slider's range: juce::Slider's default, which the panel gives each of its faders and encoders. */
constexpr double minimum = 0.0, maximum = 10.0;

/** A fader's scale: controller values per unit of its range (127 over 10). */
constexpr double faderValuesPerUnit = ControllerDescription::maximumValue / (maximum - minimum);

/** Where a fader stands for a controller value: value 0 at maximum, its
    right (or top) end, as the device's faders send it, and each value more
    one step towards minimum. */
constexpr double faderValueFor (int controllerValue) { return maximum - controllerValue / faderValuesPerUnit; }

/** How far one of an encoder's steps moves its knob: the grid its values stay on. */
constexpr double encoderStep = 0.05;

/** How far this many of an encoder's steps move its knob. */
constexpr double encoderMoveFor (int steps) { return steps * encoderStep; }
} // namespace SliderScale
