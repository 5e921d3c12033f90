#pragma once

class QNetworkAccessManager;

namespace zephlow {

struct Network {
    // The process-wide HTTP client every request goes through. Lives on the
    // main thread for the life of the process.
    [[nodiscard]] static QNetworkAccessManager *shared();
};

} // namespace zephlow
