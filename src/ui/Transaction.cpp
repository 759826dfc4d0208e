/*
 * Keeps one current transaction, which withTransaction swaps for the duration of a callback;
 * withAnimation goes through the same swap, so nested calls unwind to the enclosing transaction.
 */
#include "ui/Transaction.h"

namespace velvane::ui {
namespace {

// Views live on the main thread only, so one current transaction suffices.
Transaction& currentTransaction() {
    static Transaction transaction;
    return transaction;
}

}  // namespace

const Transaction& Transaction::current() { return currentTransaction(); }

void withTransaction(const Transaction& transaction, const std::function<void()>& changes) {
    Transaction& current = currentTransaction();
    const Transaction saved = current;
    current = transaction;
    // Restoring in a destructor also covers a callback that throws.
    struct Restore {
        Transaction& current;
        const Transaction& saved;
        ~Restore() { current = saved; }
    } restore{current, saved};
    changes();
}

void withAnimation(const Animation& animation, const std::function<void()>& changes) {
    withTransaction(Transaction::animated(animation), changes);
}

}  // namespace velvane::ui
