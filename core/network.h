#pragma once

class QNetworkAccessManager;

namespace zephlow {

struct Network {
    // The process-wide HTTP client every request goes through. Lives on the
    // main thread until the application is torn down.
    [[nodiscard]] static QNetworkAccessManager *shared();
};

} // namespace zephlow
