// The codecs' control lines: bit 0 clock, bit 1 data (shared), bit 2 select of codec 0,
// bit 3 select of codec 1 (selects active low).
//
// Each state of a codec stream drives the four lines from the clock after it is received until
// the next state arrives, so the serial line's pace sets the step (one state per received
// byte, 86.8 us at 115200 baud). Between units the lines keep the last state; after reset
// they are idle, 0x0C (both codecs deselected, clock and data low). step pulses for one clock
// with every state driven, also when it equals the one before.
`default_nettype none

module zuv_codec_ctl (
    input  wire       clk,
    input  wire       rst,
    input  wire       state_valid,
    input  wire [3:0] state,
    output reg  [3:0] lines,
    output reg        step
);
    localparam [3:0] LINES_IDLE = 4'hC;  // both selects high, clock and data low

    always @(posedge clk) begin
        if (rst) begin
            lines <= LINES_IDLE;
            step <= 1'b0;
        end else begin
            step <= state_valid;
            if (state_valid)
                lines <= state;
        end
    end
endmodule

`default_nettype wire
