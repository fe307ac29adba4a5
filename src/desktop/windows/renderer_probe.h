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

// Under Wine, before the application object exists: what Wine does not do as
// Windows does. Qt's GDI font engine crashes there (QWindowsFontEngine::getCMap
// reads the face's name at an offset of the OUTLINETEXTMETRICW that Wine's
// GetOutlineTextMetricsW gives for a font added from memory), so FreeType
// draws the text; Qt Quick's threaded render loop never ends at quit there,
// so the basic one runs. Settings the user made stay. Does nothing on Windows.
void adaptToWine();
