// A board top whose name for the mute's debug word has drifted from the core's.
module stale_top;
    localparam [7:0] DBG_MUTE = 8'h19;
endmodule
