// Calls of the C library that the browser build answers in its own way.
mergeInto(LibraryManager.library, {
  // fsync: the progress folder lives in IndexedDB, so a sync of a file there waits until the
  // folder's state has been stored in one transaction, and reports EIO when that fails (the
  // save then keeps the previous progress, as after a failed sync on a disk). Files elsewhere
  // are in memory only: nothing to wait for.
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    return Asyncify.handleSleep(function (wakeUp) {
      var mount = stream.node.mount;
      if (!mount.type.syncfs) {
        wakeUp(0);
        return;
      }
      mount.type.syncfs(mount, false, function (error) { wakeUp(error ? {{{ cDefine('EIO') }}} : 0); });
    });
  },
});
