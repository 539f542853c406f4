#pragma once
#include <memory>

#include "randomizer/randomizer.h"

namespace tamix {

class Principal;

// The randomizer's links made from the Principal, for as long as the Principal builds the
// randomizer itself. The one place in this folder that knows the Principal; it goes when the
// launcher hands the links in.
class PrincipalLinks {
  public:
    explicit PrincipalLinks(Principal& principal);
    ~PrincipalLinks();
    RandomizerLinks Links();

  private:
    struct Adapters;
    Principal& principal_;
    std::unique_ptr<Adapters> adapters_;
};

}  // namespace tamix
