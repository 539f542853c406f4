#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The objects that a template's `cal` function may call. A template names an object and a method; only
// pairs that the host program registered here by name can run, so no other code is reachable through a
// template. Names compare ignoring case (templates lower-case their arguments).
namespace docstore {

// A method receives the template's argument texts in order and returns the text that becomes the value.
// It may throw; the failure is logged and the value becomes empty.
using ObjectMethod = std::function<std::string(const std::vector<std::string>& Arguments)>;

class ObjectRegistry {
  public:
    // Registers ObjectName.MethodName, replacing an earlier registration of the same pair.
    void Register(std::string_view ObjectName, std::string_view MethodName, ObjectMethod Method);
    // Removes every method of the object; false when it had none.
    bool Unregister(std::string_view ObjectName);
    bool HasObject(std::string_view ObjectName) const;
    // The registered method, or null.
    const ObjectMethod* Find(std::string_view ObjectName, std::string_view MethodName) const;

  private:
    using Methods = std::map<std::string, ObjectMethod, std::less<>>;
    std::map<std::string, Methods, std::less<>> objects_;  // keys lower-cased
};

// Installs the registry that `cal` calls into and returns the previous one. The default (and null) is no
// registry: every `cal` then takes its failure path.
std::shared_ptr<const ObjectRegistry> SetObjectRegistry(std::shared_ptr<const ObjectRegistry> registry);

// Longest argument list that a call passes; a longer one calls nothing.
inline constexpr size_t kMaxCallArguments = 31;

// The call behind `cal`. Never raises: an unknown object or method, a list longer than
// kMaxCallArguments or a method that throws gives the empty text and the event-log line
// "xDocument Error: No fue posible ejecutar <object>.<method>", CR LF and what went wrong.
std::string CallObjectMethod(std::string_view ObjectName, std::string_view MethodName,
                             const std::vector<std::string>& List);

}  // namespace docstore
