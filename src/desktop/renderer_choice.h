#pragma once

#include <QString>

// Which Qt Quick scene graph fits the machine. Without a GPU, OpenGL is
// drawn by a software rasterizer (Mesa's llvmpipe, softpipe or swrast),
// which redraws the whole window for any change, holds large buffers and
// costs a core for a moving strip; Qt Quick's own software renderer repaints
// only what changed. With a real GPU the default stays.
//
// The check runs beside the start-up, in a child process so that no GL
// library stays loaded in the app: begin() as early as possible, before any
// thread is started; finish() before the first window is made.
//
// On Windows the same situation is the "Microsoft Basic Render Driver"
// (WARP): the DXGI adapter Qt would use reports DXGI_ADAPTER_FLAG_SOFTWARE in
// IDXGIAdapter1::GetDesc1, or vendor 0x1414 with device 0x8c
// (desktop/windows/renderer_probe.cpp). Under Wine, whose Direct3D cannot
// compile Qt's shaders, a real GPU is drawn on through OpenGL.
class RendererChoice
{
public:
    struct Verdict
    {
        bool software = false;
        // Why, for the start-up trace: "QT_QUICK_BACKEND set", "no GPU
        // render node", "OpenGL renderer: llvmpipe (...)", ...
        QString why;
        // OpenGL rather than the platform's default (Windows under Wine).
        bool openGL = false;
    };

    // Starts the check; does nothing when the user chose a backend.
    void begin();
    // The verdict, waiting for the child at most `waitMs`; applies it (the
    // software scene graph, or nothing). Prints it to the start-up trace.
    Verdict finish(int waitMs = 1500);

    // The decision on a renderer name (GL_RENDERER): a software rasterizer?
    static bool isSoftwareRasterizer(const QString &glRenderer);

private:
    Verdict m_early;
    bool m_decided = false;
    int m_pid = -1;
    int m_readFd = -1;
    qint64 m_costMs = 0;
};
