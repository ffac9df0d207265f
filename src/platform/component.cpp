/*
 * Owned components sit in a vector in order of adoption. A name index exists only while the vector
 * is large: it is built when the count passes 16 and dropped when it falls to 8, so adding and
 * removing around one size does not rebuild it each time. Adoption, renaming and release all go
 * through IndexName and UnindexName, which keep that index matching the vector. Each name change
 * is checked for duplicates before any state changes, so a raised error leaves the owner as it
 * was.
 */
#include "platform/component.h"

#include <algorithm>

#include "platform/exceptions.h"

namespace platform {

namespace {
[[noreturn]] void RaiseDuplicateName(const std::string& name) {
  throw EComponentError("A component named " + name + " already exists");
}
}  // namespace

TComponent::~TComponent() {
  // Last first; each component leaves the list before it is destroyed, so a
  // destructor that looks at its owner sees a consistent list.
  while (!components_.empty()) {
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    UnindexName(last.get());
    // Cleared before the destructor runs, so a SetName there leaves the owner's index alone.
    last->adopted_ = false;
    last.reset();
  }
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (adopted_ && owner_ != nullptr) {
    // An empty name may repeat, so only a non-empty one is checked. This comes before any change,
    // so a throw leaves both name and index as they were.
    if (!name.empty() && owner_->FindComponent(name) != nullptr) RaiseDuplicateName(name);
    // Unindexed under the old name first, because the erase is keyed by the component's current
    // name_.
    owner_->UnindexName(this);
    name_ = name;
    owner_->IndexName(this);
    return;
  }
  // A component that has not been adopted is not checked here; AdoptComponent checks its name when
  // it joins the owner.
  name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  if (by_name_) {
    auto it = by_name_->find(name);
    return it == by_name_->end() ? nullptr : it->second;
  }
  for (const auto& owned : components_)
    if (owned->name_ == name) return owned.get();
  return nullptr;
}

void TComponent::IndexName(TComponent* component) {
  if (by_name_) {
    if (!component->name_.empty()) by_name_->emplace(component->name_, component);
    return;
  }
  // The 17th adoption builds the index from every named component, the new one included.
  if (components_.size() <= kScannedComponents) return;
  // The list has just outgrown the scan: index every named component of it.
  by_name_ = std::make_unique<std::unordered_map<std::string, TComponent*>>();
  for (const auto& owned : components_)
    if (!owned->name_.empty()) by_name_->emplace(owned->name_, owned.get());
}

void TComponent::UnindexName(const TComponent* component) {
  if (!by_name_) return;
  // Runs after the component has left the vector. The index is dropped once 8 or fewer remain.
  if (components_.size() <= kScannedComponents / 2) {
    by_name_.reset();
    return;
  }
  if (!component->name_.empty()) by_name_->erase(component->name_);
}

void TComponent::AdoptComponent(std::unique_ptr<TComponent> component) {
  if (!component) return;
  const std::string& name = component->name_;
  if (!name.empty() && FindComponent(name) != nullptr) RaiseDuplicateName(name);
  component->owner_ = this;
  component->adopted_ = true;
  components_.push_back(std::move(component));
  IndexName(components_.back().get());
}

std::unique_ptr<TComponent> TComponent::Detach(TComponent* component) {
  // Components are usually released in reverse order of adoption: search from the end.
  auto it = std::find_if(components_.rbegin(), components_.rend(),
                         [component](const auto& owned) { return owned.get() == component; });
  if (it == components_.rend()) return nullptr;
  std::unique_ptr<TComponent> owned = std::move(*it);
  // std::next(it).base() is the forward iterator to the same element that `it` points at.
  components_.erase(std::next(it).base());
  UnindexName(owned.get());
  // A released component can then be renamed without touching its former owner's index.
  owned->adopted_ = false;
  return owned;
}

// A pointer this object does not own makes Detach return nullptr, and nothing is freed.
void TComponent::FreeComponent(TComponent* component) { Detach(component).reset(); }

std::unique_ptr<TComponent> TComponent::ReleaseComponent(TComponent* component) {
  return Detach(component);
}

}  // namespace platform
