#pragma once

#include <QString>

// Windows only: which scene graph fits the machine, from the first DXGI
// adapter, which Direct3D 11 would draw on.
struct WindowsRendererProbe
{
    enum class Choice {
        Default,  // Direct3D 11 on a real GPU: Qt's own choice
        Software, // the Basic Render Driver (WARP) or a software rasterizer
        OpenGL,   // Wine with a real GPU: its Direct3D cannot compile Qt's shaders
    };
    Choice choice = Choice::Default;
    // For the start-up trace: the adapter's name and why.
    QString why;
};

WindowsRendererProbe probeWindowsRenderer();
