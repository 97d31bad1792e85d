# The update window (untUpdate): downloads the setup program under a progress window, checks its
# signature and starts it.

# The publisher whose Authenticode signature the setup program must carry (the certificate's
# simple display name, compared exactly).
set(VL_SETUP_SIGNER "Veloro Software" CACHE STRING
    "Publisher whose signature the downloaded setup program must carry")
