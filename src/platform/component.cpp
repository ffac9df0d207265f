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
    if (!last->name_.empty() && by_name_) by_name_->erase(last->name_);
    last->adopted_ = false;
    last.reset();
  }
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (adopted_ && owner_ != nullptr) {
    if (!name.empty() && owner_->FindComponent(name) != nullptr) RaiseDuplicateName(name);
    if (!name_.empty() && owner_->by_name_) owner_->by_name_->erase(name_);
    if (!name.empty()) owner_->Names().emplace(name, this);
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty() || !by_name_) return nullptr;
  auto it = by_name_->find(name);
  return it == by_name_->end() ? nullptr : it->second;
}

void TComponent::AdoptComponent(std::unique_ptr<TComponent> component) {
  if (!component) return;
  const std::string& name = component->name_;
  if (!name.empty()) {
    if (FindComponent(name) != nullptr) RaiseDuplicateName(name);
    Names().emplace(name, component.get());
  }
  component->owner_ = this;
  component->adopted_ = true;
  components_.push_back(std::move(component));
}

std::unique_ptr<TComponent> TComponent::Detach(TComponent* component) {
  // Components are usually released in reverse order of adoption: search from the end.
  auto it = std::find_if(components_.rbegin(), components_.rend(),
                         [component](const auto& owned) { return owned.get() == component; });
  if (it == components_.rend()) return nullptr;
  std::unique_ptr<TComponent> owned = std::move(*it);
  components_.erase(std::next(it).base());
  if (!owned->name_.empty() && by_name_) by_name_->erase(owned->name_);
  owned->adopted_ = false;
  return owned;
}

std::unordered_map<std::string, TComponent*>& TComponent::Names() {
  if (!by_name_) by_name_ = std::make_unique<std::unordered_map<std::string, TComponent*>>();
  return *by_name_;
}

void TComponent::FreeComponent(TComponent* component) { Detach(component).reset(); }

std::unique_ptr<TComponent> TComponent::ReleaseComponent(TComponent* component) {
  return Detach(component);
}

}  // namespace platform
