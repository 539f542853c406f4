#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "controls/control.h"

namespace controls {

struct ControlName {
    std::string name;
    int index = -1;
};

// "Exes(0)" -> {"Exes", 0}, "cmdParam" -> {"cmdParam", -1}; blanks around the parts are allowed.
// false for anything else ("Exes(", "Exes(-1)", "", "a b").
bool ParseControlName(std::string_view fullName, ControlName& out);

// Holds the window's controls by name and index, in creation order, for the whole run.
class Form {
  public:
    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Creates a control; throws std::invalid_argument when the name and index are taken (or the
    // name is used both with and without an index, or is not a valid name).
    template <class T>
    T& Add(std::string name, int index = -1) {
        static_assert(std::is_base_of_v<Control, T>);
        auto control = std::make_unique<T>(std::move(name), index);
        T& ref = *control;
        Insert(std::move(control));
        return ref;
    }

    // Throws std::out_of_range naming the control when it is missing or of another type.
    template <class T>
    T& Get(std::string_view name, int index = -1) const {
        Control* control = Find(name, index);
        if (!control)
            throw std::out_of_range("no control " + Describe(name, index));
        T* typed = dynamic_cast<T*>(control);
        if (!typed) {
            throw std::out_of_range("control " + Describe(name, index) + " is a " +
                                    std::string(control->TypeName()));
        }
        return *typed;
    }

    // "Exes(0)", "cmdParam"; nullptr when absent. An exact name wins, else the name is compared
    // ignoring ASCII case, as VB names are.
    Control* Find(std::string_view fullName) const;
    Control* Find(std::string_view name, int index) const;
    // Members of a control array, by index.
    std::vector<Control*> Array(std::string_view name) const;
    const std::vector<Control*>& All() const { return all_; }

    // Raised after a control was added, for views built before every subsystem added its controls.
    Event<Control&> ControlAdded;

  private:
    void Insert(std::unique_ptr<Control> control);
    static std::string Describe(std::string_view name, int index);

    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control*> all_;
    std::unordered_map<std::string, Control*> byFullName_;
    std::unordered_map<std::string, Control*> byFoldedName_;
    std::unordered_map<std::string, bool> nameIsArray_;
};

}  // namespace controls
