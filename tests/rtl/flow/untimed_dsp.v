// A design whose multiplier reaches the DSP blocks through a multiplexer, with no register
// between (as the filter once did): the DSP ports are left unclocked, and the flow must refuse it
// instead of reporting an fmax that leaves the multiply untimed.
module untimed_dsp (
    input  wire       clk,
    input  wire [3:0] d,
    output wire [3:0] q
);
    reg [31:0] a0, a1;
    reg [23:0] b0, b1;
    reg        s;
    reg [55:0] p;
    always @(posedge clk) begin
        a0 <= {a0[27:0], d};
        a1 <= {a1[27:0], ~d};
        b0 <= {b0[19:0], d};
        b1 <= {b1[19:0], ~d};
        s <= d[0];
        p <= $signed(s ? a0 : a1) * $signed(s ? b0 : b1);
    end
    assign q = p[55:52] ^ p[3:0];
endmodule
