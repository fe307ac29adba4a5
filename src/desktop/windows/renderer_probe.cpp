/*
 * Chooses a scene graph from the first DXGI adapter and sets the Qt variables that Wine needs.
 * Both entry points rest on the same ntdll lookup: one returns at once when it finds no Wine
 * version, the other uses the version to turn a real GPU from Direct3D to OpenGL. Each result
 * carries a text that says why it was chosen.
 */
#include "desktop/windows/renderer_probe.h"

#include "desktop/renderer_choice.h"

#include <windows.h>
#include <dxgi.h>

namespace {

// The Microsoft Basic Render Driver: Direct3D on the processor.
constexpr UINT kWarpVendor = 0x1414;
constexpr UINT kWarpDevice = 0x8c;

// The Wine version, or empty on Windows itself: Wine's ntdll exports
// wine_get_version, Windows' does not.
QString wineVersion()
{
    // Every Windows process has ntdll loaded, so this only looks it up; the handle holds no
    // reference and must not be freed.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return {};
    using GetVersion = const char *(__cdecl *)();
    const auto get = reinterpret_cast<GetVersion>(reinterpret_cast<void *>(GetProcAddress(ntdll, "wine_get_version")));
    return get ? QString::fromLatin1(get()) : QString();
}

} // namespace

void adaptToWine()
{
    if (wineVersion().isEmpty())
        return;
    // A variable that is set but empty counts as unset here and is replaced.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
}

WindowsRendererProbe probeWindowsRenderer()
{
    WindowsRendererProbe probe;
    // The factory and the first adapter's description: no device is made,
    // so this costs about a millisecond, and dxgi.dll is the one Direct3D
    // loads anyway.
    IDXGIFactory1 *factory = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void **>(&factory))) || !factory) {
        // The choice stays Default here, while a factory without an adapter gives Software below.
        probe.why = QStringLiteral("no DXGI factory");
        return probe;
    }
    IDXGIAdapter1 *adapter = nullptr;
    DXGI_ADAPTER_DESC1 desc{};
    const bool described
        = SUCCEEDED(factory->EnumAdapters1(0, &adapter)) && adapter && SUCCEEDED(adapter->GetDesc1(&desc));
    // Both interfaces are released before the first return that follows; only the copied
    // description is used from here on.
    if (adapter)
        adapter->Release();
    factory->Release();
    if (!described) {
        probe.choice = WindowsRendererProbe::Choice::Software;
        probe.why = QStringLiteral("no DXGI adapter");
        return probe;
    }

    const QString name = QString::fromWCharArray(desc.Description);
    const QString wine = wineVersion();
    // The ids are padded to four hex digits: vendor 0x1414 with device 0x8c reads "1414:008c".
    const QString adapterText = QStringLiteral("adapter \"%1\" %2:%3")
                                    .arg(name)
                                    .arg(desc.VendorId, 4, 16, QLatin1Char('0'))
                                    .arg(desc.DeviceId, 4, 16, QLatin1Char('0'));
    // Tested before Wine, so a software adapter under Wine gives Software and not OpenGL.
    if ((desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) || (desc.VendorId == kWarpVendor && desc.DeviceId == kWarpDevice)
        || RendererChoice::isSoftwareRasterizer(name)) {
        probe.choice = WindowsRendererProbe::Choice::Software;
        probe.why = adapterText + QStringLiteral(": no GPU");
    } else if (!wine.isEmpty()) {
        probe.choice = WindowsRendererProbe::Choice::OpenGL;
        probe.why = adapterText
                    + QStringLiteral(
                          " under Wine %1, whose HLSL compiler rejects Qt's shaders; text by FreeType, "
                          "the basic render loop")
                          .arg(wine);
    } else {
        probe.why = adapterText + QStringLiteral(": Direct3D 11");
    }
    return probe;
}
