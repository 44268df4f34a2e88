// UART receiver, 8N1, LSB first, idle high.
//
// The line goes through a two-flop synchroniser. A sixteenth-of-a-bit tick comes from a
// fractional divider (accumulate 16*BAUD each clock, tick and subtract CLK_HZ when it reaches
// CLK_HZ), so the mean bit time is exact for any CLK_HZ and a single tick is at most one clock
// early or late. The divider restarts on the falling edge of the start bit. Each bit is decided
// by a majority of three samples on ticks 7, 8 and 9 of its sixteen (the middle of the bit):
// the start bit is checked there and a high start bit is taken as a glitch (back to idle); a
// low stop bit drops the byte and counts a framing error, and the receiver then waits until
// the line is seen high before it takes a new start bit. Decisions are made at 9.5 bits, so
// the next start bit is found even when the sender runs a few percent fast.
//
// Outputs are registered: byte_valid is a one-clock pulse with byte_data; the two counters
// wrap at 32 bits.
`default_nettype none

module zuv_uart_rx #(
    parameter integer CLK_HZ = 12288000,
    parameter integer BAUD   = 115200
) (
    input  wire        clk,
    input  wire        rst,
    input  wire        rx,
    output reg         byte_valid,
    output reg  [7:0]  byte_data,
    output reg  [31:0] bytes_received,
    output reg  [31:0] framing_errors
);
    localparam [31:0] TICKS = 16;          // ticks per bit
    localparam [31:0] TICK_DECIDE = 9;     // the bit is decided on this tick (the third vote)
    localparam [31:0] BIT_START = 0;       // bits of a character: start, 8 data, stop
    localparam [31:0] BIT_STOP = 9;
    // The divider's phase stays below WRAP, so phase + STEP stays below WRAP + STEP.
    localparam integer PHASE_W = $clog2(CLK_HZ + TICKS * BAUD);
    localparam integer SUB_W = $clog2(TICKS);
    localparam integer BIT_W = $clog2(BIT_STOP + 1);
    localparam [31:0] STEP_32 = TICKS * BAUD;
    localparam [31:0] WRAP_32 = CLK_HZ;
    localparam [PHASE_W-1:0] STEP = STEP_32[PHASE_W-1:0];
    localparam [PHASE_W-1:0] WRAP = WRAP_32[PHASE_W-1:0];
    localparam [SUB_W-1:0] SUB_DECIDE = TICK_DECIDE[SUB_W-1:0];
    localparam [BIT_W-1:0] FIRST_BIT = BIT_START[BIT_W-1:0];
    localparam [BIT_W-1:0] LAST_BIT = BIT_STOP[BIT_W-1:0];

    localparam [1:0] S_IDLE = 2'd0, S_BITS = 2'd1, S_WAIT_HIGH = 2'd2;

    reg               sync1, sync2;
    reg [PHASE_W-1:0] phase;
    reg [1:0]         state;
    reg [SUB_W-1:0]   sub;     // ticks within the bit
    reg [BIT_W-1:0]   bitn;    // BIT_START .. BIT_STOP
    reg [1:0]         window;  // the two previous tick samples
    reg [7:0]         shift;

    wire             tick = (phase + STEP) >= WRAP;
    wire [2:0]       votes = {window, sync2};
    wire             level = (votes[0] & votes[1]) | (votes[0] & votes[2]) | (votes[1] & votes[2]);
    wire [SUB_W-1:0] sub_next = sub + 1'b1;
    wire             decide = tick && sub_next == SUB_DECIDE;

    always @(posedge clk) begin
        byte_valid <= 1'b0;
        if (rst) begin
            sync1 <= 1'b1;
            sync2 <= 1'b1;
            phase <= {PHASE_W{1'b0}};
            state <= S_IDLE;
            sub <= {SUB_W{1'b0}};
            bitn <= FIRST_BIT;
            window <= 2'b11;
            shift <= 8'd0;
            byte_data <= 8'd0;
            bytes_received <= 32'd0;
            framing_errors <= 32'd0;
        end else begin
            sync1 <= rx;
            sync2 <= sync1;
            case (state)
            S_IDLE: begin
                phase <= {PHASE_W{1'b0}};
                sub <= {SUB_W{1'b0}};
                bitn <= FIRST_BIT;
                window <= 2'b00;
                if (!sync2)
                    state <= S_BITS;
            end
            S_BITS: begin
                phase <= tick ? phase + STEP - WRAP : phase + STEP;
                if (tick) begin
                    sub <= sub_next;
                    window <= {window[0], sync2};
                end
                if (decide) begin
                    bitn <= bitn + 1'b1;
                    if (bitn == FIRST_BIT) begin
                        if (level)
                            state <= S_IDLE;
                    end else if (bitn != LAST_BIT) begin
                        shift <= {level, shift[7:1]};
                    end else if (level) begin
                        byte_valid <= 1'b1;
                        byte_data <= shift;
                        bytes_received <= bytes_received + 32'd1;
                        state <= S_IDLE;
                    end else begin
                        framing_errors <= framing_errors + 32'd1;
                        state <= S_WAIT_HIGH;
                    end
                end
            end
            S_WAIT_HIGH: begin
                if (sync2)
                    state <= S_IDLE;
            end
            default:
                state <= S_IDLE;
            endcase
        end
    end
endmodule

`default_nettype wire
