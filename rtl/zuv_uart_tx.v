// UART transmitter, 8N1, LSB first, idle high.
//
// The bit time comes from the same fractional divider as the receiver's (accumulate BAUD each
// clock, a bit ends and CLK_HZ is subtracted when it reaches CLK_HZ), so the mean bit time is
// exact for any CLK_HZ and a single bit is at most one clock long or short. The divider starts
// afresh with each start bit.
//
// start with data is taken while ready is high (ready falls on the next clock); the line then
// carries the start bit, the eight data bits and the stop bit, and ready rises again at the end
// of the stop bit, so bytes handed over as soon as ready rises go out back to back.
`default_nettype none

module zuv_uart_tx #(
    parameter integer CLK_HZ = 12288000,
    parameter integer BAUD   = 115200
) (
    input  wire       clk,
    input  wire       rst,
    input  wire       start,
    input  wire [7:0] data,
    output wire       ready,
    output reg        tx
);
    // The divider's phase stays below WRAP, so phase + STEP stays below WRAP + STEP.
    localparam integer PHASE_W = $clog2(CLK_HZ + BAUD);
    localparam [31:0] STEP_32 = BAUD;
    localparam [31:0] WRAP_32 = CLK_HZ;
    localparam [PHASE_W-1:0] STEP = STEP_32[PHASE_W-1:0];
    localparam [PHASE_W-1:0] WRAP = WRAP_32[PHASE_W-1:0];
    localparam [3:0] BITS_AFTER_START = 4'd9;  // eight data bits and the stop bit

    reg [PHASE_W-1:0] phase;
    reg [8:0]  shift;   // data bits then the stop bit, sent from bit 0
    reg [3:0]  left;    // bits still to send after the one on the line; 0 and idle when !busy
    reg        busy;

    wire bit_end = (phase + STEP) >= WRAP;

    assign ready = !busy;

    always @(posedge clk) begin
        if (rst) begin
            phase <= {PHASE_W{1'b0}};
            shift <= 9'h1FF;
            left <= 4'd0;
            busy <= 1'b0;
            tx <= 1'b1;
        end else if (!busy) begin
            tx <= 1'b1;
            if (start) begin
                busy <= 1'b1;
                tx <= 1'b0;
                shift <= {1'b1, data};
                left <= BITS_AFTER_START;
                phase <= {PHASE_W{1'b0}};
            end
        end else begin
            phase <= bit_end ? phase + STEP - WRAP : phase + STEP;
            if (bit_end) begin
                if (left == 4'd0) begin
                    busy <= 1'b0;
                    tx <= 1'b1;
                end else begin
                    tx <= shift[0];
                    shift <= {1'b1, shift[8:1]};
                    left <= left - 4'd1;
                end
            end
        end
    end
endmodule

`default_nettype wire
