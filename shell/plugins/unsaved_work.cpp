/*
 * Keeps one process-wide atomic counter per kind of unsaved work: each UnsavedMark adds one while
 * it lives, and unsaved_count reads the current total.
 */
#include "shell/plugins/unsaved_work.hpp"

#include <atomic>

namespace brevino::shell::plugins {
namespace {

// Function-local statics are built on first use, so a mark made from any file finds its counter
// ready.
std::atomic<std::size_t>& counter(Unsaved kind) {
  static std::atomic<std::size_t> dialogs{0};
  static std::atomic<std::size_t> writes{0};
  return kind == Unsaved::kSaveDialog ? dialogs : writes;
}

}  // namespace

UnsavedMark::UnsavedMark(Unsaved kind) : kind_(kind) { counter(kind_).fetch_add(1, std::memory_order_acq_rel); }
UnsavedMark::~UnsavedMark() { counter(kind_).fetch_sub(1, std::memory_order_acq_rel); }

std::size_t unsaved_count(Unsaved kind) { return counter(kind).load(std::memory_order_acquire); }

}  // namespace brevino::shell::plugins
