#pragma once
// Where the maker's backend lives and the publishable key sent with every request. Read from the read-only
// configuration file installed with the application; a missing, placeholder or secret configuration reads as no
// backend at all (the application then keeps accounts on this computer).
#include <QString>
#include <QUrl>

#include <optional>

namespace vesko {

struct SupabaseConfig {
    QString projectRef;     // the first label of the project's host name
    QString publishableKey; // the client-side key; never a secret or service-role key
    QUrl backendUrl;        // a self-hosted backend ("BackendURL"); empty for the hosted project

    // Environment variable naming the configuration file, for tests and self-hosted installs.
    static constexpr const char *pathVariable = "VESKO_BACKEND_CONFIG";
    // The configuration file: $VESKO_BACKEND_CONFIG when set, else "backend.conf" beside the executable (a build
    // tree), else the installed one, found from the executable's folder ("../share/veskodesk/backend.conf").
    static QString filePath();
    // Reads filePath(); the application does it once at start (loadBackendServices). Nothing when the file is
    // missing or refused; never reports why.
    static std::optional<SupabaseConfig> load();
    // The same from the file at `path`.
    static std::optional<SupabaseConfig> loadFile(const QString &path);
    // The refusal rules applied to the raw values of the file (absent or non-text values as empty texts). With a
    // backend address (https, or http to a loopback host only) the project reference may be empty.
    static std::optional<SupabaseConfig> fromValues(const QString &projectRef, const QString &publishableKey,
                                                    const QString &backendUrl = {});
    // "https://<projectRef>.supabase.co", no path; an invalid URL when no host can be made of the reference.
    static QUrl baseURL(const QString &projectRef);
    // Where every request goes: the self-hosted backend when one is configured, else the hosted project.
    QUrl address() const;

    friend bool operator==(const SupabaseConfig &, const SupabaseConfig &) = default;
};

} // namespace vesko
