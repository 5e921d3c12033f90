#include "shell/desktop/desktop_services.h"

#include "panel/avatar_source.h"
#include "panel/links.h"
#include "panel/panel_services.h"
#include "panel/reduced_motion.h"
#include "shell/desktop/avatar_loader.h"
#include "shell/desktop/file_reveal.h"
#include "shell/desktop/login_item.h"
#include "shell/desktop/reduce_motion.h"

namespace zephlow {

void DesktopServices::provide()
{
    PanelServices &services = PanelServices::shared();
    services.launchesAtLogin = [] { return LoginItem().enabled(); };
    services.setLaunchAtLogin = [](bool on, std::function<void(std::optional<QString>)> done) {
        LoginItem().setEnabledAside(on, std::move(done));
    };
    Links::shared().reveal
        = [](const QString &path, Links::Done done) { FileReveal::show(path, std::move(done)); };
    // Each is made when first asked for: the loader reads the screens' pixel
    // ratios, and the motion setting asks the portal.
    ReducedMotion::answerWith([] { return MotionSetting::instance().reduced(); });
    AvatarSource::provide([]() -> AvatarSource & { return AvatarLoader::shared(); });
}

} // namespace zephlow
