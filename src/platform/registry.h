#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// HKEY_LOCAL_MACHINE stand-in. Key paths use "\" and compare ignoring case.
class Registry {
  public:
    virtual ~Registry() = default;
    // The string value, or nullopt when the key or value is missing or is not a string.
    virtual std::optional<std::string> ReadString(std::string_view key, std::string_view name) = 0;
    // Creates missing keys; true when the value was stored.
    virtual bool WriteString(std::string_view key, std::string_view name, std::string_view data) = 0;
    virtual void DeleteValue(std::string_view key, std::string_view name) = 0;

    // Groups many calls (start-up's reads, the settings' save): between BeginBatch and EndBatch an
    // implementation may read its store once and write it once at the end. Batches nest.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}

    // Where the settings are kept, for the operator (a file's path, a registry key); "" when it
    // cannot be told.
    virtual std::string Location() const { return {}; }
    // The store now holds a secret: it is made readable by its user only. False (and why) when that
    // cannot be done; true where the store is the user's own already.
    virtual bool KeepPrivate(std::string& reason) {
        (void)reason;
        return true;
    }

    // Where the store reports what the operator must know although nothing was lost (a damaged
    // settings file set aside); the text is a whole log line.
    using WarningSink = std::function<void(const std::string&)>;
    void OnWarning(WarningSink sink) { warn_ = std::move(sink); }
    // Where it reports a change that could not be stored (the store, the path and the reason); the
    // text is a whole log line.
    void OnError(WarningSink sink) { error_ = std::move(sink); }

  protected:
    void Warn(const std::string& text) {
        if (warn_) {
            warn_(text);
        }
    }
    void Fail(const std::string& text) {
        if (error_) {
            error_(text);
        }
    }

  private:
    WarningSink warn_;
    WarningSink error_;
};

// Holds a batch for its scope; a null registry is allowed.
class RegistryBatch {
  public:
    explicit RegistryBatch(Registry* registry) : registry_(registry) {
        if (registry_ != nullptr) {
            registry_->BeginBatch();
        }
    }
    ~RegistryBatch() {
        if (registry_ != nullptr) {
            registry_->EndBatch();
        }
    }
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

  private:
    Registry* registry_;
};

}  // namespace platform
