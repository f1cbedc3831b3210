// An IEnumXXX over a copy of a list taken when it was made: the shape shared
// by IEnumConnections and IEnumConnectionPoints. `Traits` gives the item's
// reference counting (copy: AddRef for the receiver; drop: Release).
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <new>
#include <vector>

namespace vek::ocx {

template <typename Enum, typename Item, typename Traits>
class SnapshotEnum final : public Enum {
 public:
  static HRESULT create(const std::vector<Item>& items, Enum** out) {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) SnapshotEnum(items, 0);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Enum))) {
      *out = static_cast<Enum*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHODIMP Next(ULONG wanted, Item* out, ULONG* fetched) override {
    if (out == nullptr || (wanted > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    for (; n < wanted && next_ < items_.size(); ++n, ++next_) out[n] = Traits::copy(items_[next_]);
    if (fetched != nullptr) *fetched = n;
    return n == wanted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const size_t left = items_.size() - next_;
    next_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Enum** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) SnapshotEnum(items_, next_);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }

 private:
  SnapshotEnum(const std::vector<Item>& items, size_t next) : items_(items), next_(next) {
    for (Item& item : items_) item = Traits::copy(item);
  }
  ~SnapshotEnum() {
    for (Item& item : items_) Traits::drop(item);
  }

  std::vector<Item> items_;
  size_t next_;
  LONG references_ = 1;
};

}  // namespace vek::ocx
