#pragma once
// A named object with an owner. The owner holds the components it owns through
// unique_ptr and frees them, last first, when it is itself destroyed. Names are
// unique among the components of one owner (an empty name may repeat).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  // Raises EComponentError "A component named <name> already exists" when another
  // component of the same owner has that name.
  void SetName(const std::string& name);

  // The owner given at construction; the owner takes the object with Adopt.
  TComponent* Owner() const { return owner_; }

  // Takes ownership of a component constructed with this object as its owner.
  template <class T>
  T* Adopt(std::unique_ptr<T> component) {
    T* raw = component.get();
    AdoptComponent(std::unique_ptr<TComponent>(component.release()));
    return raw;
  }
  // Destroys an owned component now.
  void FreeComponent(TComponent* component);
  // Gives up ownership of a component without destroying it.
  std::unique_ptr<TComponent> ReleaseComponent(TComponent* component);

  std::size_t ComponentCount() const { return components_.size(); }
  TComponent* Component(std::size_t index) const { return components_[index].get(); }
  // The owned component with exactly this name (case-sensitive), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

 private:
  void AdoptComponent(std::unique_ptr<TComponent> component);
  std::unique_ptr<TComponent> Detach(TComponent* component);
  // Keeps the name index in step with the list: made when the list grows past
  // kScannedComponents, dropped when it shrinks to half of that.
  void IndexName(TComponent* component);
  void UnindexName(const TComponent* component);

  // Up to this many components a lookup by name scans the list: an owner
  // usually has a handful (the frames of a tag), and comparing a few names
  // costs less than hashing one. Beyond it the index answers.
  static constexpr std::size_t kScannedComponents = 16;

  TComponent* owner_ = nullptr;
  bool adopted_ = false;  // the owner holds this object
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> components_;
  // Owned components by name while there are more than kScannedComponents.
  std::unique_ptr<std::unordered_map<std::string, TComponent*>> by_name_;
};

}  // namespace platform
