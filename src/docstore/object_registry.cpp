/*
 * Keeps a two-level map from object to method to function and runs one of those functions for a
 * template. A host fills an ObjectRegistry and installs it with SetObjectRegistry;
 * CallObjectMethod then looks up the pair, checks the argument count and calls the function.
 * Failures found on the way go through CallFailed, which logs them and supplies the empty result.
 */
#include "docstore/object_registry.h"

#include <exception>

#include "base/text.h"
#include "docstore/event_log.h"

namespace docstore {

namespace {

std::shared_ptr<const ObjectRegistry>& CurrentRegistry() {
    static std::shared_ptr<const ObjectRegistry> registry;
    return registry;
}

std::string CallFailed(std::string_view object, std::string_view method, std::string_view what) {
    std::string line = "xDocument Error: No fue posible ejecutar ";
    line.append(object).append(".").append(method).append("\r\n").append(what);
    WriteEventLog(line);
    return {};
}

}  // namespace

void ObjectRegistry::Register(std::string_view ObjectName, std::string_view MethodName, ObjectMethod Method) {
    // Both names are lower-cased here and in each lookup, which is what makes them match ignoring
    // case. The object's own map is created with its first method.
    objects_[base::LowerCase(ObjectName)][base::LowerCase(MethodName)] = std::move(Method);
}

bool ObjectRegistry::Unregister(std::string_view ObjectName) {
    auto it = objects_.find(base::LowerCase(ObjectName));
    if (it == objects_.end()) {
        return false;
    }
    objects_.erase(it);
    return true;
}

bool ObjectRegistry::HasObject(std::string_view ObjectName) const {
    return objects_.find(base::LowerCase(ObjectName)) != objects_.end();
}

const ObjectMethod* ObjectRegistry::Find(std::string_view ObjectName, std::string_view MethodName) const {
    auto object = objects_.find(base::LowerCase(ObjectName));
    if (object == objects_.end()) {
        return nullptr;
    }
    auto method = object->second.find(base::LowerCase(MethodName));
    // A pair registered with an empty function counts as missing, since calling it would throw
    // std::bad_function_call.
    if (method == object->second.end() || !method->second) {
        return nullptr;
    }
    // Points into the map, so it stays valid only while the registry lives and the object is not
    // unregistered.
    return &method->second;
}

std::shared_ptr<const ObjectRegistry> SetObjectRegistry(std::shared_ptr<const ObjectRegistry> registry) {
    std::shared_ptr<const ObjectRegistry> previous = std::move(CurrentRegistry());
    CurrentRegistry() = std::move(registry);
    return previous;
}

std::string CallObjectMethod(std::string_view ObjectName, std::string_view MethodName,
                             const std::vector<std::string>& List) {
    // Held for the whole call, so a method that swaps the registry does not pull it from under us.
    const std::shared_ptr<const ObjectRegistry> registry = CurrentRegistry();
    if (!registry || !registry->HasObject(ObjectName)) {
        return CallFailed(ObjectName, MethodName, "No such object is registered");
    }
    const ObjectMethod* method = registry->Find(ObjectName, MethodName);
    if (method == nullptr) {
        return CallFailed(ObjectName, MethodName, "The object has no such method");
    }
    // Checked after the lookup, so an unknown object or method is reported first, whatever the
    // list holds.
    if (List.empty() || List.size() > kMaxCallArguments) {
        return CallFailed(ObjectName, MethodName, "A call takes 1 to 31 arguments");
    }
    try {
        return (*method)(List);
    } catch (const std::exception& error) {
        return CallFailed(ObjectName, MethodName, error.what());
    } catch (...) {
        return CallFailed(ObjectName, MethodName, "The method failed");
    }
}

}  // namespace docstore
