// An intrusive doubly linked list. Nodes are separate objects that the
// inserting code makes; the list links them and never frees a value.
#pragma once

#include "util/base/debug.h"

namespace Tarnwick::Util {

class cListImp {
 public:
  class impNode {
   public:
    virtual ~impNode() = default;
    impNode* next = nullptr;
    impNode* prev = nullptr;
    cListImp* list = nullptr;
  };

  cListImp() = default;
  // Nodes still linked are freed (their values are not).
  virtual ~cListImp() {
    while (first_) {
      impNode* n = first_;
      remove(n);
      delete n;
    }
  }
  cListImp(const cListImp&) = delete;
  cListImp& operator=(const cListImp&) = delete;

  // Links n after c. In an empty list c must be null; otherwise it must be a
  // node of this list. Programming errors are reported and change nothing.
  bool insertAfter(impNode* n, impNode* c) {
    if (!TW_ASSERT(n)) return false;
    if (!TW_ASSERT(!n->list)) return false;
    if (!first_) {
      if (!TW_ASSERT(!c)) return false;
      first_ = last_ = n;
      n->prev = n->next = nullptr;
    } else {
      if (!TW_ASSERT(c)) return false;
      if (!TW_ASSERT(c->list == this)) return false;
      n->prev = c;
      n->next = c->next;
      if (c->next)
        c->next->prev = n;
      else
        last_ = n;
      c->next = n;
    }
    n->list = this;
    ++count_;
    return true;
  }

  // Unlinks n; the caller deletes it.
  bool remove(impNode* n) {
    if (!TW_ASSERT(n && n->list == this)) return false;
    if (n->prev)
      n->prev->next = n->next;
    else
      first_ = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      last_ = n->prev;
    n->next = n->prev = nullptr;
    n->list = nullptr;
    --count_;
    return true;
  }

  impNode* firstImp() const noexcept { return first_; }
  impNode* lastImp() const noexcept { return last_; }
  int count() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

 protected:
  impNode* first_ = nullptr;
  impNode* last_ = nullptr;
  int count_ = 0;
};

template <class T>
class cList : public cListImp {
 public:
  class node : public impNode {
   public:
    explicit node(const T& v) : value(v) {}
    node* nextNode() const noexcept { return static_cast<node*>(next); }
    node* prevNode() const noexcept { return static_cast<node*>(prev); }
    T value;
  };

  node* first() const noexcept { return static_cast<node*>(first_); }
  node* last() const noexcept { return static_cast<node*>(last_); }

  // Appends a new node holding v; returns it.
  node* append(const T& v) {
    node* n = new node(v);
    insertAfter(n, last_);
    return n;
  }

  // The first node, from the front, whose value equals v; null when none.
  node* find(const T& v) const {
    for (node* n = first(); n; n = n->nextNode())
      if (n->value == v) return n;
    return nullptr;
  }

  // Walks from the front. erase() unlinks and frees the current node (not
  // its value) and moves on to the next one.
  class iterator {
   public:
    iterator(cList* list, node* n) : list_(list), node_(n) {}
    T& operator*() const { return node_->value; }
    T* operator->() const { return &node_->value; }
    iterator& operator++() {
      node_ = node_->nextNode();
      return *this;
    }
    bool operator==(const iterator& o) const { return node_ == o.node_; }
    bool operator!=(const iterator& o) const { return node_ != o.node_; }
    node* get() const noexcept { return node_; }
    void erase() {
      node* n = node_;
      node_ = n->nextNode();
      list_->remove(n);
      delete n;
    }

   private:
    cList* list_;
    node* node_;
  };

  iterator begin() { return iterator(this, first()); }
  iterator end() { return iterator(this, nullptr); }
};

}  // namespace Tarnwick::Util
